#include "JapaneseText.h"
