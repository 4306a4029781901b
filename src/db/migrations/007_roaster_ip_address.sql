ALTER TABLE roasters ADD COLUMN ip_address TEXT;
