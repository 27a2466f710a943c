#include "sending/send_command.h"

#include <functional>

CSend_Command::CSend_Command(const CCommand_Context &context, std::function<CSend_Options()> captureOptions, QObject *parent)
    : QObject(parent), context(context), captureOptions(std::move(captureOptions))
{
}

void CSend_Command::Run()
{
}
