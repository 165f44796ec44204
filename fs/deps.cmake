target_link_libraries(tnrx_fs PUBLIC zstd::libzstd_shared OpenSSL::Crypto)
