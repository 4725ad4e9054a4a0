/*
 * Pushes the account screen and turns its optional result into a plain bool, so a page closed
 * without a value, or a context with no enclosing navigator, counts as false.
 */
#include "features/account/open_login.h"

#include "shared/navigation.h"
#include "shared/screens.h"

namespace {
QCoro::Task<bool> closedWithTrue(QCoro::Task<std::optional<bool>> pushed)
{
    const std::optional<bool> result = co_await std::move(pushed);
    co_return result.value_or(false);
}

// Gives openLogin, itself no coroutine, a task to return.
QCoro::Task<bool> answer(bool value)
{
    co_return value;
}
} // namespace

QCoro::Task<bool> openLogin(QWidget *context, std::function<void()> onChanged, bool initialSignup)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return answer(false);
    AccountScreenArguments arguments{std::move(onChanged), initialSignup};
    return closedWithTrue(navigator->push(
        fastRoute<bool>([arguments](Navigator *parent) { return Screens::accountScreen(arguments, parent); })));
}
