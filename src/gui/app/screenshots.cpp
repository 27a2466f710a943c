/*
 * Renders the main window and its dialogs to PNG files in a folder. The window is fitted to three
 * work areas, first empty and then with 25 demo rows and a composed text. Each dialog is then
 * built with sample data in its own scope, shown, grabbed and saved, before the wizard and
 * progress screens. The result is false if any save failed, but every screen is still attempted.
 */
#include "gui/app/screenshots.h"

#include "gui/app/control_ids.h"
#include "core/app/product.h"
#include "gui/app/main_window.h"
#include "gui/devices/wizard_screenshots.h"
#include "gui/recipients/apply_message_dlg.h"
#include "gui/recipients/paste_numbers_dlg.h"
#include "gui/recipients/replace_or_append_dlg.h"
#include "gui/recipients/row_editor_dlg.h"
#include "gui/recipients/update_selected_dlg.h"
#include "gui/sending/interrupted_run_dlg.h"
#include "gui/sending/progress_screenshots.h"
#include "gui/widgets/limited_text_edit.h"
#include "gui/widgets/please_wait_dlg.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>

namespace {

bool Save(QWidget &w, const QString &folder, const QString &name)
{
    // The widget is shown and pending events are processed, so that it is laid out before the
    // grab.
    w.show();
    QApplication::processEvents();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = w.grab().save(path);
    // Each file gets a "wrote" or "FAILED" line on stderr with the widget's size.
    std::fprintf(stderr, "%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), w.width(),
                 w.height());
    return ok;
}

// Runs a local event loop for ms milliseconds, so queued work such as the zero-timer refit happens
// before the grab.
void Settle(int ms = 50)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

bool RenderScreenshots(const QString &folder)
{
    // mkpath also creates any missing parent folders.
    QDir().mkpath(folder);
    bool ok = true;
    // Each area is the named screen 40 pixels shorter, which leaves room for a panel.
    const struct { const char *name; QRect area; } screens[] = {
        {"1366x768", QRect(0, 0, 1366, 728)},   // less a panel
        {"1920x1080", QRect(0, 0, 1920, 1040)},
        {"1024x600", QRect(0, 0, 1024, 560)},   // a small screen: scroll bars
    };

    // One window is reused for every fit and every dialog's parent.
    CZENQ_Bulk_SMSDlg window;
    window.show();
    for (const auto &s : screens) {
        window.FitToScreen(s.area);
        Settle();
        ok &= Save(window, folder, QStringLiteral("main_empty_%1").arg(QLatin1String(s.name)));
    }
    // The composer is reached by its control id; the text contains a CR LF line break.
    static_cast<CLimited_Text_Edit *>(window.Control(ctl::kComposer))
        ->SetText(QStringLiteral("Dear customer, your order is ready for collection.\r\nThank you."));
    // Twenty-five generated rows, each carrying the composed text.
    window.FillDemoRows(25);
    for (const auto &s : screens) {
        window.FitToScreen(s.area);
        Settle();
        ok &= Save(window, folder, QStringLiteral("main_rows25_%1").arg(QLatin1String(s.name)));
    }

    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built.
        CPaste_Numbers_Dlg dialog(&window, {});
        dialog.Edit()->setPlainText(QStringLiteral("9876543210\t9876543211\n+919812345678\n98765-43212"));
        ok &= Save(dialog, folder, QStringLiteral("dialog_paste_numbers"));
    }
    {
        CRow_Editor_Dlg dialog(&window, 0, QStringLiteral("+919800000000"),
                               QStringLiteral("Dear customer, your order is ready."),
                               [](const QString &, const QString &) { return QString(); });
        ok &= Save(dialog, folder, QStringLiteral("dialog_row_editor"));
    }
    {
        CApply_Message_Dlg dialog(&window, {});
        ok &= Save(dialog, folder, QStringLiteral("dialog_apply_message"));
    }
    {
        CUpdate_Selected_Dlg::CContext context;
        context.collectNumbers = [] {
            QStringList n;
            for (int i = 0; i < 12; ++i)
                n << QStringLiteral("+91980000%1").arg(i, 4, 10, QLatin1Char('0'));
            return n;
        };
        CUpdate_Selected_Dlg dialog(&window, context);
        // Waits in a local loop until the dialog reports filled, so the grab shows the filled
        // number list.
        QEventLoop loop;
        QObject::connect(&dialog, &CUpdate_Selected_Dlg::filled, &loop, &QEventLoop::quit);
        dialog.StartFilling();
        loop.exec();
        ok &= Save(dialog, folder, QStringLiteral("dialog_update_selected"));
    }
    {
        CReplace_Or_Append_Dlg dialog(&window);
        ok &= Save(dialog, folder, QStringLiteral("dialog_replace_or_append"));
    }
    {
        CPlease_Wait_Dlg dialog(&window, kMsgPleaseWait);
        ok &= Save(dialog, folder, QStringLiteral("dialog_please_wait"));
    }
    {
        // A run killed with two rows on the air, one of them listed apart.
        std::vector<CRun_Row_Record> rows;
        // Rows 0 to 4 are sent, 5 and 6 unconfirmed, and 7 to 11 not sent. The first seven
        // alternate between ports 401 and 402 through i % 2, and the rest have port 0 and no
        // attempts.
        for (int i = 0; i < 12; ++i) {
            CRun_Row_Record row;
            row.index = i;
            row.number = QStringLiteral("+91980000%1").arg(i, 4, 10, QLatin1Char('0'));
            row.message = QStringLiteral("Dear customer, your order is ready.");
            row.state = i < 5 ? ERun_Row_State::Sent : i < 7 ? ERun_Row_State::Unconfirmed : ERun_Row_State::NotSent;
            row.port = i < 7 ? 401 + i % 2 : 0;
            row.attempts = i < 7 ? 1 : 0;
            row.result = i < 5 ? QStringLiteral("Message sent successfully.") : QString();
            rows.push_back(row);
        }
        // The two unconfirmed rows, 5 and 6, are listed apart in the offer.
        const std::vector<CRun_Row_Record> unconfirmed(rows.begin() + 5, rows.begin() + 7);
        CInterrupted_Run_Dlg offer(&window,
                                   QStringLiteral("A sending run was interrupted on 2026-12-14 09:30:12: 5 sent, "
                                                  "2 unconfirmed, 5 not sent. Resume it?"),
                                   unconfirmed, false);
        ok &= Save(offer, folder, QStringLiteral("dialog_interrupted_run"));
        // Ports 401 and 402 are mapped to the labels shown in the rows view.
        CRun_Rows_Dlg view(&window, rows, {{401, QStringLiteral("COM401 - E173")}, {402, QStringLiteral("COM402 - E173")}});
        ok &= Save(view, folder, QStringLiteral("dialog_interrupted_run_rows"));
    }
    // The wizard and progress screens are saved through the same Save, with the folder captured.
    ok &= RenderWizardScreenshots(&window, [&folder](QWidget &w, const QString &name) { return Save(w, folder, name); });
    ok &= RenderProgressScreenshots(&window, [&folder](QWidget &w, const QString &name) { return Save(w, folder, name); });
    return ok;
}
