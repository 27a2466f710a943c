/*
 * Builds the default sent-items and template sinks on the stores at the application data paths.
 */
#include "gui/sending/store_sinks.h"

#include "core/app/data_folder.h"

std::shared_ptr<CSent_Item_Sink> DefaultSentItemsSink()
{
    return SentItemsStoreSink(AppPaths().sentItems);
}

std::shared_ptr<CTemplate_Sink> DefaultTemplatesSink()
{
    return TemplateStoreSink(AppPaths().templates);
}
