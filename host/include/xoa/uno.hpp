// The component model in one include: strings, exceptions, references, sequences and Any.
#pragma once

#include <strings/ustring.hpp>
#include <xoa/uno/any.hpp>
#include <xoa/uno/exception.hpp>
#include <xoa/uno/reference.hpp>
#include <xoa/uno/sequence.hpp>

namespace xoa = ::com::vix::orel;
