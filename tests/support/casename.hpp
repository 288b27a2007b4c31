// A GoogleTest parameter name made from a table row's label: letters and digits kept, every
// other character '_' (GoogleTest accepts only those).
//
// The one style of table tests: a row struct whose first member is `const char* label`. Rows
// that each need their own setup (a fixture, a server, settings) are a TEST_P instantiated with
// LabelName(), so that each row is its own CTest test; rows that only vary the input of one call
// are a loop in one test with SCOPED_TRACE(row.label).
#pragma once

#include <cctype>
#include <string>

namespace testsupport
{
struct LabelName
{
    template <class Info> std::string operator()(const Info& info) const
    {
        std::string name;
        for (const char* p = info.param.label; *p; ++p)
            name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
        return name;
    }
};
} // namespace testsupport
