ALTER TABLE roasters ADD COLUMN wifi_address TEXT;
ALTER TABLE roasters ADD COLUMN wifi_port INTEGER;
