#pragma once
// The text of the exception of type E that f raises; fails the test when f
// raises nothing or something else.

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

template <typename E, typename F>
QString ErrorText(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "raised another exception: " << e.what();
        return "<other exception>";
    }
    ADD_FAILURE() << "raised nothing";
    return "<nothing>";
}
