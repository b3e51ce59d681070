// The evaluators of the script language: conditions, expressions, arithmetic.
#pragma once

#include "Condition.h"
#include "ConvertError.h"
#include "Expression.h"
#include "Mathematics.h"
