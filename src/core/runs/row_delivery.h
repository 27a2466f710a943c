#pragma once

#include "core/runs/run_store.h"

#include <span>

// Where one sent part of a row stands: the last report matched to it. A part without
// a report yet is pending, not final, without a text.
struct CPart_Delivery
{
    EDelivery_State state = EDelivery_State::Pending;
    bool final = false;
    QString text; // the report's short text
};

// A row's delivery from its parts, in part order: failed as soon as one part failed for
// good (with the text of the first such part), delivered when every part is, else
// pending: "Pending", or "Pending: " and the text of the first part a report says is
// still being tried. The progress window, the run database and the sent-items viewers
// all show this one derivation, so that they never disagree about a row.
CRow_Delivery DeriveRowDelivery(qint64 row, std::span<const CPart_Delivery> parts);
