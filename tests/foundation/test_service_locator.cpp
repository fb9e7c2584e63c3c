#include "foundation/service_locator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
