/*
 * Defines the shared device lock and the three device slots, all empty at start.
 */
#include "BaseDoorlockUnit.h"
#include "BaseMemberUnit.h"
#include "BasePoliceUnit.h"
#include "DeviceLockUnit.h"

std::mutex GDeviceLock;
TBaseMember* GMemberDevice = nullptr;
TBaseDoorlock* GDoorlockDevice = nullptr;
TBasePolice* GPoliceDevice = nullptr;
