/*
 * Catches std::exception and its descendants; anything else body throws passes through to the
 * caller.
 */
#pragma once
#include <exception>

namespace sw {

template <typename Body>
bool RunReportingErrors(QWidget* parent, Body&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        ShowException(parent, error);
        return false;
    }
}

}  // namespace sw
