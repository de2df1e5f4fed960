/*
 * Each stage forwards to the global function of the same name and returns its result unchanged, so
 * the application reaches these steps through one object.
 */
#include "app/program_stages.h"

#include "config/load_configuration.h"
#include "drive/discovery.h"
#include "restart/restart_computer.h"
#include "scsi/aspi_transport.h"

uint8_t ProgramStages::LoadConfiguration(const std::string& profileName) {
    return ::LoadConfiguration(profileName);
}

int ProgramStages::AspiOpen() { return ::AspiOpen(); }

uint32_t ProgramStages::AspiAdapterCount() { return ::AspiAdapterCount(); }

uint32_t ProgramStages::DiscoverDrives() { return ::DiscoverDrives(); }

void ProgramStages::AspiClose() { ::AspiClose(); }

void ProgramStages::RestartComputer() { ::RestartComputer(); }
