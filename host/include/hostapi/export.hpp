// VELTO_HOST_API marks what libvelto-host.so exports; everything else in it is hidden.
#pragma once

#define VELTO_HOST_API __attribute__((visibility("default")))
