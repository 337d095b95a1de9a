/*
 * Holds one process-wide string in a function-local static, created on first use, read by
 * CompletedAction() and replaced by setCompletedAction().
 */
#include "CompletedAction.h"

namespace telvaris {

namespace {

QString& completedAction()
{
    static QString action;
    return action;
}

} // namespace

QString CompletedAction()
{
    return completedAction();
}

void setCompletedAction(const QString& action)
{
    completedAction() = action;
}

} // namespace telvaris
