// VELTO_HOST_API marks what libvelto-host.so exports; everything else in it is hidden.
// VELTO_HOST_LOCAL keeps an inner part of an exported class (its Impl, private helpers) hidden.
#pragma once

#define VELTO_HOST_API __attribute__((visibility("default")))
#define VELTO_HOST_LOCAL __attribute__((visibility("hidden")))
