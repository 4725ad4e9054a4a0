#pragma once
// Opening the account page, which is also the sign-in page.
#include <QCoroTask>

#include <functional>

class QWidget;

// Pushes the account page on the navigator enclosing `context`; it opens on the sign-up form when
// `initialSignup` is set and runs `onChanged` after a sign-in or sign-out made there. Yields true
// only when the page was closed with true (a successful sign-in), false in every other case.
QCoro::Task<bool> openLogin(QWidget *context, std::function<void()> onChanged = {}, bool initialSignup = false);
