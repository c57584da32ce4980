/*
 * Defines the single global file step gate, initially null.
 */
#include "install/file_steps.h"

FileStepGate StepGate = nullptr;
