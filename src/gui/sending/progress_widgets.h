#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

// What the progress windows of a run and of a campaign's part share.

inline const QString kStopQuestion = QStringLiteral("Are you sure you want to continue?");

// A widget found by its control id (tests and screenshots look it up so).
template <class W> W *Tag(W *widget, int id)
{
    widget->setProperty("controlId", id);
    return widget;
}

// The tinted text panes of the progress windows.
inline QLabel *TintedLabel(QWidget *parent, int id)
{
    auto *label = Tag(new QLabel(parent), id);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(241, 244, 250));
    label->setPalette(palette);
    label->setWordWrap(true);
    return label;
}
