// The language run-time in one include.
#pragma once

#include <automation/array.h>
#include <automation/collection.h>
#include <automation/dates.h>
#include <automation/error.h>
#include <automation/event.h>
#include <automation/locale.h>
#include <automation/numbers.h>
#include <automation/object.h>
#include <automation/strings.h>
#include <automation/variant.h>
