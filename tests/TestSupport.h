#pragma once
// Helpers shared by the data-layer tests.

#include <Quadrix/core/Exceptions.h>
#include <Quadrix/core/Variant.h>

#include <gtest/gtest.h>

#include <ostream>

// Failure messages show variants as kind and text, not as bytes.
inline void PrintTo(const Variant& v, std::ostream* os) {
    static const char* const kinds[] = {"Unassigned", "Null", "Integer", "Float", "Boolean", "String", "DateTime", "Array"};
    *os << kinds[static_cast<int>(v.VarType())];
    if (v.IsArray()) {
        *os << "[";
        for (int i = 0; i <= v.ArrayHighBound(); ++i) {
            if (i) *os << ", ";
            PrintTo(v.Get(i), os);
        }
        *os << "]";
    } else if (v.VarType() != TVarType::Unassigned && v.VarType() != TVarType::Null) {
        *os << "(" << v.AsString().toStdString() << ")";
    }
}

// The text of the exception of type E that f raises; fails the test when f
// raises nothing or something else.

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
