#pragma once
// Everything of the printer protocol in one include.
#include "printer/proto/k5.pb.h"
#include "printer/protocol/codec.h"
#include "printer/protocol/enums.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/fields.h"
#include "printer/protocol/result.h"
#include "printer/protocol/settings_json.h"
#include "printer/protocol/text_form.h"
