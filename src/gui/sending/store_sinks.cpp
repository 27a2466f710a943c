#include "sending/store_sinks.h"

#include "app/data_folder.h"

std::shared_ptr<CSent_Item_Sink> DefaultSentItemsSink()
{
    return std::make_shared<CSent_Item_File>(AppPaths().sentItems);
}

std::shared_ptr<CTemplate_Sink> DefaultTemplatesSink()
{
    return nullptr;
}
