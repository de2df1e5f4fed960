/*
 * Defines the INQUIRY answer table, one slot per drive-table entry.
 */
#include "scsi/drive_inquiry.h"

DriveInquiryAnswer DriveInquiry[kDriveTableSize];
