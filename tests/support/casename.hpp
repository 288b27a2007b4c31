// A GoogleTest parameter name made from a table row's label: letters and digits kept, every
// other character '_' (GoogleTest accepts only those).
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
