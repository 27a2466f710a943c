#pragma once

#include "core/recipients/recipient_list.h"
#include "core/recipients/recipient_rules.h"

#include <QString>

#include <utility>
#include <vector>

// The fields of the main window's form a command may send the keyboard to.
enum class EForm_Field { NumberEntry, List, Composer, PauseCount, PauseLength };

// What the commands read from the main window's form: its values when the command
// reads them, never its widgets.
struct CForm_Input
{
    QString numberEntry;
    QString composerText; // with CR LF line breaks, as it is sent
    bool skipDuplicates = false;
    bool useExclusion = false;
    bool quotaMode = false;
    bool delayedDelivery = false;
    QString pauseEveryText;
    QString pauseLengthText;
    QString selectorText; // the device selector's text
    int selectorEntries = 0;
    // The device the selected-device label stands for (the wizard's last chosen
    // device): empty when none, whatever the label shows.
    QString selectedDevice;
    bool quotaLinkEnabled = false;

    CNumber_Checks Checks() const { return {skipDuplicates, useExclusion}; }
};

// The main window's form as its commands reach it: the values they read, and the
// few things they change on it. The form implements it over its widgets; no
// command holds a widget of the form.
class CForm_Face
{
public:
    virtual ~CForm_Face() = default;

    virtual CForm_Input Input() const = 0;

    virtual void ClearNumberEntry() = 0;
    virtual void Focus(EForm_Field field) = 0;
    virtual void ShowTotalNumbers(qsizetype rows) = 0;

    // The recipient list's selection: the selected rows of `rowCount`, the row of the
    // current mark (-1: none), and the mark put on a row (keeping the selection).
    virtual CRow_Mask SelectedRows(qsizetype rowCount) const = 0;
    virtual int CurrentRow() const = 0;
    virtual void MarkRow(int row) = 0;

    // The composer's selection in the composer's text positions, and its text
    // replaced with the cursor at the end.
    virtual std::pair<int, int> ComposerSelection() const = 0;
    virtual void SetComposerText(const QString &text) = 0;

    // Quota: the assignment link enabled, the quota switch turned on.
    virtual void EnableQuotaLink() = 0;
    virtual void SwitchQuotaOn() = 0;

    // Each entry of the run-device list carries its device's port number, in order
    // ("All Device" and entries beyond `ports`: 0).
    virtual void SetRunDevicePorts(const std::vector<int> &ports) = 0;
};
