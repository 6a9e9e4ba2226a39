#include "components/floating_card_layer.h"
