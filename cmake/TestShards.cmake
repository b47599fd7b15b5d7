# How CTest runs each test binary (ovant_add_tests): in how many processes (SHARDS), about how
# long one of them takes in the asan build on one core (SHARD_SECONDS: CTest starts the longest
# first and stops a shard at five times that, ten minutes at least), which cases run in a
# process of their own (OWN_PROCESS: GoogleTest filters) and which race only between processes
# (BETWEEN_PROCESSES: the thread sanitizer's build leaves them out). A binary not named here runs
# in one process of about ten seconds.
#
# No shard should take much more than half a minute under the sanitizers, so that the cores stay
# busy to the end. A case runs in a process of its own when it takes as long as a shard (it
# starts early then), or when what it uses stays in the process: the protocol library keeps its
# registration while it is loaded, and the instrument library keeps it loaded.

set(OVANT_TESTS_app_tests SHARDS 14 SHARD_SECONDS 45
    OWN_PROCESS "Job.EveryEndOfARunKeepsWhatWasMeasuredAndSaysWhy"
                "RunEnd.AStoppedRunKeepsWhatWasMeasuredAndSaysWhatStoppedIt"
                "RunEnd.ATestEndedEarlyOrAnAbortKeepsWhatWasMeasuredAndSaysWhy"
                "RunEnd.ResultsAreWrittenOnlyWhereNamed"
                "HeldLock.ACommandWaitsABoundedTimeTellsWhoseLockAndEnds"
                "Environment.AKeptFileThatIsNoFileIsRefusedNamedAndNeverWaitedOn"
                "Environment.AShortageOfOpenFilesOrMemoryIsNamedAndEndsTheRun"
                "ReportJob.EveryJudgedRowPrintsAndNoLabelStandsAlone"
                "ReportJob.FailedRowsPrintUnderTheirOwnExposures"
                "ReportJob.EachMarkStandsBesideTheLimitItBrokeAndEveryStoredRowPrints"
                "CommandLine.ABadCommandLineIsNamedAndEveryDocumentedOneIsRead"
                "Job.WhatALoadPassesOverIsNamedUnderItsElement"
                "Job.TheRadiographicSetRunsAndPrints"
                "OwnJob.RunsAsTheShippedOneAndEveryExposureWaitsUntilTaken"
                "ScriptThroughTheJob.EachMistakeIsToldOnceWithItsLineAndCause"
                "TemplateMistakes/TemplateRead.EachMistakeIsNamedWhereItStandsAndNoTestPassesOnNothing/linearity")
set(OVANT_TESTS_testlib_tests SHARDS 3 SHARD_SECONDS 25)
# The saves raced against swapped folders take minutes under the address sanitizer, and the
# racing saves on FAT and exFAT a shard's length each.
# Forked savers racing over one name, and registry writers in several processes: the thread
# sanitizer would only slow them.
set(OVANT_TESTS_platform_tests SHARDS 3 SHARD_SECONDS 45
    BETWEEN_PROCESSES "SaveOneName.RacingSavesWithoutTheRenameFlagsLandOnceEach"
                      "SaveOneNameOnAStick.*"
                      "RegistryTest.WritersInSeveralProcessesLoseNothing")
set(OVANT_TESTS_testlib_sim_tests SHARDS 0 SHARD_SECONDS 5 OWN_PROCESS "*")
set(OVANT_TESTS_instrument_tests SHARDS 2 SHARD_SECONDS 15
    OWN_PROCESS "Locales/InstrumentSimulatorTest.*")
set(OVANT_TESTS_protocol_api_tests SHARDS 5 SHARD_SECONDS 25)
set(OVANT_TESTS_protocol_transport_tests SHARDS 3 SHARD_SECONDS 20)
set(OVANT_TESTS_plugin_tests SHARDS 1 SHARD_SECONDS 15)
set(OVANT_TESTS_gui_tests SHARDS 1 SHARD_SECONDS 25)
set(OVANT_TESTS_gui_system_tests SHARDS 2 SHARD_SECONDS 20)
# The power watch's X cases drive a run through many steps, each bounded by a minute: each in
# a process of its own, so that one slowed by a loaded machine never takes the others with it.
set(OVANT_TESTS_gui_x_tests SHARDS 1 SHARD_SECONDS 30 OWN_PROCESS "XPowerTest.*")
# Every window worked by the keys alone, on two screens (two processes of the whole binary).
set(OVANT_TESTS_gui_x_keyboard_tests SHARDS 1 SHARD_SECONDS 60)
# The main job done by a person, twice: one run per shard.
set(OVANT_TESTS_gui_job_tests SHARDS 2 SHARD_SECONDS 15)
