#pragma once

#include <QString>

#include <functional>

class QWidget;

enum class EMsg_Icon { Information, Warning, Question };
enum class EMsg_Buttons { Ok, YesNo, YesNoCancel, OkCancel };
enum class EMsg_Answer { Ok, Yes, No, Cancel };

struct CMessage_Request
{
    QString caption;
    QString text;
    EMsg_Icon icon = EMsg_Icon::Information;
    EMsg_Buttons buttons = EMsg_Buttons::Ok;
    // The button Enter presses in a question; a question that destroys
    // something defaults to No.
    EMsg_Answer defaultAnswer = EMsg_Answer::Yes;
};

// Every message and question of the windows goes through here. Tests install an
// answering hook: it receives each request instead of a box being shown.
class CMessage_Box
{
public:
    using Hook = std::function<EMsg_Answer(const CMessage_Request &)>;

    static EMsg_Answer Show(QWidget *parent, const CMessage_Request &request);

    // Caption "Message", information icon, OK.
    static void Inform(QWidget *parent, const QString &text);
    // Caption "Warning", warning icon, OK.
    static void Warn(QWidget *parent, const QString &text);
    // Caption "Confirm", Yes/No; true on Yes.
    static bool Confirm(QWidget *parent, const QString &text, EMsg_Icon icon,
                        EMsg_Answer defaultAnswer = EMsg_Answer::Yes);

    static void SetHook(Hook hook);
    static bool HasHook();
};

inline const QString kCaptionMessage = QStringLiteral("Message");
inline const QString kCaptionConfirm = QStringLiteral("Confirm");
inline const QString kCaptionWarning = QStringLiteral("Warning");
