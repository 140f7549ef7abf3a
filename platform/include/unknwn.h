// The system splits this across several headers; ours is one.
#pragma once
#include "objbase.h"
