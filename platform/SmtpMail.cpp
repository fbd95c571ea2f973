#include "SmtpMail.h"
