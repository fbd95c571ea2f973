#include "KeychainCredentials.h"
