// The calling thread made the first to run on its processor, for work timed by hardware in
// fractions of a millisecond (a modem's bits). Nothing where the system has no such priority.
#pragma once

void VnRunFirst();
