/*
 * Holds the gate that TakeStep asks before each file-system change.
 */
#include "install/transaction/file_steps.h"

// While null, TakeStep returns NoError and every step is taken.
FileStepGate StepGate = nullptr;
