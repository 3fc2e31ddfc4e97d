#pragma once

// Whether standard input (0), output (1) or error (2) was closed when the process started, before
// Platform::fillClosedStandardStreams() put /dev/null there.
bool standardStreamWasClosed(int fd);
