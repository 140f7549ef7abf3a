#include "lumo_fixture.h"
