/*
 * Holds raw pointers to every control of the device window. The constructor creates and lays these
 * out without connecting any signals, so the owning dialog wires them up itself. The pointers are
 * set once, during construction, and the widgets belong to the dialog passed in.
 */
#pragma once

#include <QHash>

class CLink_Label;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QWidget;

// The controls of the device window (107), built and laid out; no connections.
struct CPhone_List_Form
{
    explicit CPhone_List_Form(QWidget *dialog);

    // An id that was never tagged yields nullptr, because QHash::value returns a
    // default-constructed pointer.
    QWidget *Control(int id) const { return controls.value(id); }

    QWidget *body; // everything but the closing buttons, which stay in sight on a small screen
    QLabel *heading;
    QLabel *statusLine;
    QProgressBar *progress;
    QTreeWidget *deviceList;
    QLabel *blockedPorts;
    QTreeWidget *details;
    QPushButton *searchAgain;
    QPushButton *stop;
    QPushButton *retry;
    QRadioButton *pduMode;
    QRadioButton *textMode;
    QLineEdit *defaultSmsc;
    QCheckBox *useCustom;
    QLineEdit *customSmsc;
    QPushButton *save;
    QPushButton *helpSmsc;
    CLink_Label *smscInfo;
    QPushButton *enterPin;
    QGroupBox *testGroup;
    QLineEdit *recipient;
    QPushButton *sendTest;
    QPushButton *stopTest;
    QTreeWidget *testList;
    QLabel *testStatus;
    QProgressBar *testProgress;
    QPushButton *saveReport;
    QPushButton *apply;
    QPushButton *confirm;
    QPushButton *noDevice;

private:
    template <class W> W *Tag(W *widget, int id);
    QWidget *BuildDeviceArea();
    QWidget *BuildSettingsArea();
    QWidget *BuildTestArea();
    // Filled only through Tag. The hash does not own the widgets; the dialog's layouts do.
    QHash<int, QWidget *> controls;
};
