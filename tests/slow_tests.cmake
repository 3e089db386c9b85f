# Read by CTest after the tests GoogleTest discovers (CMakeLists.txt names
# it): the longest of them, with their seconds on an idle machine, so that a
# run with no timings of its own yet (a fresh clone's) starts them first and
# none is left to end a parallel run alone. A run's own timings replace
# these once it has some; a name no longer found is passed over.
foreach(shard 0 1 2 3)
  set_tests_properties(Shards/EditNoteKilledAtEachStep.NoAnsweredTextIsLostAndNothingIsHalfWritten/${shard}
                       PROPERTIES COST 11)
endforeach()
set_tests_properties(ServerGitSync.AServerKilledWhileASyncWaitsLeavesNoGitWaitingOnTheRemote PROPERTIES COST 30)
set_tests_properties(ProxyNoteUnderTmux.EscSavesAtOnceOnceTheServerIsBack PROPERTIES COST 17)
set_tests_properties(NotesUnderTmux.ChangesAndTheirUndoGiveVimsText PROPERTIES COST 14)
set_tests_properties(TwoDevices.ACommentFormNoteGoesRoundBothDevicesByteForByte PROPERTIES COST 13)
set_tests_properties(TypedKeysLaunchTest.ANoticeNobodyAskedForTakesNoTypedKey PROPERTIES COST 10)
set_tests_properties(TwoDevices.AChangeMadeRightAfterTheDaemonsWriteIsTheUsersAndReachesTheOtherDevice
                     PROPERTIES COST 10)
