// What a routine writes on standard error, as the program writes it.
#pragma once

#include <QByteArray>

#include <functional>

QByteArray StandardErrorOf(const std::function<void()>& routine);
