#pragma once

#include "core/sending/sent_item_sink.h"

#include <memory>

// Where the window's runs book their sent items and templates: the data folder's stores.
std::shared_ptr<CSent_Item_Sink> DefaultSentItemsSink();
std::shared_ptr<CTemplate_Sink> DefaultTemplatesSink();
