#pragma once
// Installs every effect's declaration into the catalogue; call once at start-up (idempotent).
void InstallEffects();
