// Template 130: the suspend countdown.
#pragma once

// Registers template 130; may be called more than once.
void RegisterCountdownTemplate();
