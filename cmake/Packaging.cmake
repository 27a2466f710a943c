# Installation layout and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(bulksms_programs)
foreach(program bulksms-gui bulksms modemsim)
    if(TARGET ${program})
        list(APPEND bulksms_programs ${program})
    endif()
endforeach()
install(TARGETS ${bulksms_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(pkg ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${pkg}/bulksms.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pkg}/icons/bulksms.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
    install(FILES ${pkg}/icons/bulksms-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME bulksms.png)
endforeach()
# The rule file is a template the administrator edits, so it lives under /etc and
# is a conffile: an upgrade never overwrites the ports a user has marked.
install(FILES ${pkg}/60-bulksms-modems.rules DESTINATION /etc/udev/rules.d)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bulksms)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/bulksms/docs
        OPTIONAL FILES_MATCHING PATTERN "*.png")

# The manual page is generated from the program's own usage text, so it can never
# describe options the program does not have.
find_program(HELP2MAN help2man)
if(HELP2MAN AND TARGET bulksms)
    set(man ${CMAKE_BINARY_DIR}/man/bulksms.1)
    add_custom_command(OUTPUT ${man}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                ${HELP2MAN} --no-info --no-discard-stderr
                --name "send SMS in bulk through GSM modems" --section 1
                --output ${man} $<TARGET_FILE:bulksms>
        COMMAND gzip -9nf ${man}
        DEPENDS bulksms
        COMMENT "Generating the bulksms manual page")
    add_custom_target(bulksms_man ALL DEPENDS ${man}.gz)
    install(FILES ${man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME bulksms)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZENQ")
set(CPACK_PACKAGE_CONTACT "ZENQ Doro RUV developers <bulksms@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Send SMS in bulk through GSM USB modems")
set(CPACK_PACKAGE_DESCRIPTION
    "ZENQ Doro RUV for USB Modems sends SMS in bulk through GSM USB modems and phones
on serial ports: recipient lists typed, pasted or imported from text and Excel files,
one message or a personalised one per recipient, up to 32 modems in parallel.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg}/conffiles)
set(CPACK_GENERATOR DEB)
include(CPack)
