#include "platform/web_view/web_view.h"
