#include "ReturnPressesButton.h"

#include <QAbstractButton>
#include <QKeyEvent>

bool ReturnPressesButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Enter comes from the keypad; other modifiers mean another command.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!button || !plain || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
        return false;
    // A held key presses once, as a click does; its repeats are dropped.
    if (!key->isAutoRepeat() && button->isEnabled())
        button->click();
    return true;
}
