#pragma once
// Return and Enter press the focused button, as Space does: users of desktop
// programs expect either key to work. Qt's buttons take Return only as a
// dialog's default button, and the main window is no dialog.

#include <QObject>

class ReturnPressesButton : public QObject {
public:
    using QObject::QObject;

    // Watches button (a QAbstractButton) for Return and Enter.
    void Watch(QObject* button) { button->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
