// Speed of the drive path against the kernel, measured in the guest against scsi_debug with
// no response delay: the program's two transports against a raw SG_IO loop and the generic
// node's write() and read() on one open descriptor (TEST UNIT READY and 8 KiB WRITE BUFFER
// chunks), and a 2 MiB download in 8 KiB chunks by the program as a whole process against
// sg3-utils' sg_write_buffer as a whole process. Prints figures only; it judges nothing.
#pragma once

#include <cstdint>

// Runs every measurement on the first optical drive (D:, scsi_debug, generic node
// `genericNode`) and prints one line per figure. `sgWriteBuffer` is the path of
// sg_write_buffer in the guest.
void RunBenchmark(const char* genericNode, const char* sgWriteBuffer);

// The program's download as a whole process, run by the benchmark in a fresh process of
// this executable (option --download): the image file the benchmark wrote, loaded as the
// program loads a package's image, sent in 8 KiB WRITE BUFFER chunks through the
// pass-through transport to the drive with letter `letter` in one run of commands, as an
// update sends them; with `logged` (option --download-logged), with the run's support log
// as an update writes it. 0 when every chunk was taken.
int RunDownloadProcess(char letter, uint8_t atapi, bool logged);

// The same process's start, the image load and its end, without the drive (option --load).
int RunImageLoadProcess();
