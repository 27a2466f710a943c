#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// "Example of personalized Dynamic Message" (dialog 265): a fixed illustration of a
// template over a school's result sheet, opened from the wizard's first and last page.
class CPersonalised_Example_Dlg : public QDialog
{
    Q_OBJECT
public:
    explicit CPersonalised_Example_Dlg(QWidget *parent);

    // The texts as shown, top to bottom, for the window's test.
    QStringList Texts() const;
};

inline const QString kExampleTitle = QStringLiteral("Example of personalized Dynamic Message");
inline const QString kExampleButton = QStringLiteral("Show me an Example");
inline const QString kExampleIntro = QStringLiteral(
    "If any Excel file contains following information of student of any school, you may dynamically compose "
    "personalize messages to the parents of all students:");
inline const QString kExampleColumns = QStringLiteral(
    "Column 1 (Must contain recipient numbers in first Column): Parent\u2019s Mobile Numbers\n"
    "Column 2: Parent\u2019s name\n"
    "Column 3: Student Name\n"
    "Column 4: Class\n"
    "Column 5: Section\n"
    "Column 6: Total Marks\n"
    "Column 7: Marks Obtained\n"
    "Column 8: Passed/Failed Status\n");
inline const QString kExampleComposeLabel = QStringLiteral(
    "You can compose the SMS for informing all the parents about their child\u2019s result as follows:");
inline const QString kExampleTemplate = QStringLiteral(
    "Dear <COL-2> ,\n"
    "This is to inform you that <COL-3> , studying in <COL-4> <COL-5> has <COL-8> by obtaining <COL-7> marks "
    "out of <COL-6> in monthly tests.\n"
    "Regards\n\nXYZ School\n");
inline const QString kExampleResultLabel =
    QStringLiteral("And the message that will be sent to recipient mobile will be something like:");
