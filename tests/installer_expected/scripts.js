// The strategy form: each strategy's own fields show, and become required, only while that
// strategy is chosen.

function toggleQuadrelOptions() {
    var strategyDropdown = document.getElementById('option_menu_strategy');
    var quadrelOptions = document.getElementById('quadrel_container');
    var quadrelSelect = document.getElementById('option_menu_quadrel');

    strategyDropdown.addEventListener('change', function() {
        if (this.value === 'Quadrel') {
            quadrelOptions.classList.remove('hidden');
            quadrelSelect.setAttribute('required', 'required');
        } else {
            quadrelOptions.classList.add('hidden');
            quadrelSelect.removeAttribute('required');
            quadrelSelect.selectedIndex = 0;
        }
    });
}

function toggleNerivoOptions() {
    var strategyDropdown = document.getElementById('option_menu_strategy');
    var nerivoOptions = document.getElementById('nerivo_center_container');
    var nerivoInput = document.getElementById('nerivo_center_input');

    strategyDropdown.addEventListener('change', function() {
        if (this.value === 'Nerivo') {
            nerivoOptions.classList.remove('hidden');
            nerivoInput.setAttribute('required', 'required');
        } else {
            nerivoOptions.classList.add('hidden');
            nerivoInput.removeAttribute('required');
            nerivoInput.value = "";
        }
    });
}

function toggleWaitZephrantDeluxeOptions() {
    const tableDropdown = document.getElementById('option_menu_table');
    const strategyDropdown = document.getElementById('option_menu_strategy');
    const zephrantevenbetOptions = document.getElementById('option_menu_zephrant_even_bet');
    const waitOptions = document.getElementById('wait_container');
    const waitInput = document.getElementById('wait');

    // Central function to update the wait visibility
    function updateWaitVisibility() {
        // Always hide wait if table is Pragmatic Roulette Classic
        if (tableDropdown.value.endsWith('Pragmatic Roulette Classic') || tableDropdown.value.endsWith('Instant Roulette')) {
            waitOptions.classList.add('hidden');
            waitInput.value = '';
            waitInput.removeAttribute('required');
            return;
        }
        
        // Check based on strategy and sub-option values
        if (strategyDropdown.value === 'Quorvane') {
            if (zephrantevenbetOptions.value.endsWith('Color') || 
                zephrantevenbetOptions.value.endsWith('Range') || 
                zephrantevenbetOptions.value.endsWith('Parity')) {
                waitOptions.classList.add('hidden');
                waitInput.value = '';
            } else {
                waitOptions.classList.remove('hidden');
            }
        } else {
            // For any other strategy, reset sub-options and hide wait
            zephrantevenbetOptions.selectedIndex = 0;
            waitOptions.classList.add('hidden');
            waitInput.value = '';
            waitInput.removeAttribute('required');
        }
    }

    // Attach event listeners so that any change re-evaluates the visibility:
    tableDropdown.addEventListener('change', updateWaitVisibility);
    strategyDropdown.addEventListener('change', updateWaitVisibility);
    zephrantevenbetOptions.addEventListener('change', updateWaitVisibility);
}

function toggleZephrantDeluxeOptions() {
    var strategyDropdown = document.getElementById('option_menu_strategy');
    var zephrantdeluxeevenbetOptions = document.getElementById('zephrant_deluxe_even_bet_container');
    var zephrantdeluxedozenbetOptions = document.getElementById('zephrant_deluxe_dozen_bet_container');
    var zephrantdeluxeevenbetSelect = document.getElementById('option_menu_zephrant_even_bet');
    var zephrantdeluxedozenbetSelect = document.getElementById('option_menu_zephrant_dozen_bet'); 

    strategyDropdown.addEventListener('change', function() {
        if (this.value === 'Quorvane') {
            zephrantdeluxeevenbetOptions.classList.remove('hidden');
            zephrantdeluxedozenbetOptions.classList.remove('hidden');
            zephrantdeluxeevenbetSelect.setAttribute('required', 'required');
            zephrantdeluxedozenbetSelect.setAttribute('required', 'required');
        } else {
            zephrantdeluxeevenbetOptions.classList.add('hidden');
            zephrantdeluxedozenbetOptions.classList.add('hidden');
            zephrantdeluxeevenbetSelect.removeAttribute('required');
            zephrantdeluxedozenbetSelect.removeAttribute('required');
        }
    });
}

document.addEventListener('DOMContentLoaded', function() {
    toggleQuadrelOptions();
toggleWaitZephrantDeluxeOptions();
toggleZephrantDeluxeOptions();
    toggleNerivoOptions();
});
